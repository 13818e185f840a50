#pragma once
// Themed panels that hold other controls: a framed container painted with a box face, and the paged
// container on which multi-page dialogs are built without a tab control. The paged container keeps every
// page's controls as its own children and names each control's page in its Tag; switching the page moves
// the controls of hidden pages 10000 pixels to the left and hides them, and brings the chosen page's
// controls back; a control the program had hidden on its page when the page was left stays hidden when
// the page comes back. Page names drop in a popup on a right click; other code switches pages with the
// control request 0x7411 (wParam 3, the page in lParam).

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "face/face_faces.h"
#include "face/fcctrl_janus.h"
#include "face/fcctrl_layout.h"
#include "platform/vcl/controls.h"

// The base of windowed themed controls: help and theme-change handling.
class JFaceWinControl : public TCustomControl {
public:
    explicit JFaceWinControl(TComponent* owner);
    // Repaints after the control's face changed.
    virtual void ThemeChanged();
    virtual TFaceSet* GetFace() const = 0;
    void Dispatch(TMessage& m) override;
};

class JContainer : public JFaceWinControl {
public:
    explicit JContainer(TComponent* owner);
    ~JContainer() override;
    TaFrame* aFrame() const { return fFrame.get(); }
    // The face's colour, or the parent's behind a frame without background; cDisabledBk while disabled.
    void SetBkgrdColor();
    void ThemeChanged() override;
    void Dispatch(TMessage& m) override;

protected:
    void Paint() override;

private:
    std::unique_ptr<TaFrame> fFrame;
};

// A container in one of two colour schemes; a change of scheme also repaints the children that show the
// container's colour.
class JFaceWinJanus : public JFaceJanus<JContainer> {
public:
    JFaceWinJanus(TComponent* owner, TFaceID firstFace);
    void SetVersionFace(TVersionFace v) override;
};

class TContainer : public JFaceWinJanus {
public:
    explicit TContainer(TComponent* owner) : JFaceWinJanus(owner, J_Box1) {}
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v) { fAutoSize = v; }

private:
    bool fAutoSize = false;
};

using TBeforePageChange = std::function<void(TObject* sender, int oldPage, int newPage, bool& allow)>;
using TAfterPageChange = std::function<void(TObject* sender, int oldPage, int newPage)>;

class TLeafs : public JContainer {
public:
    explicit TLeafs(TComponent* owner);
    ~TLeafs() override;
    TFaceSet* GetFace() const override;

    // One name per page, page n the n-th name.
    TStringList* PageNames() const { return fPageNames.get(); }
    virtual void SetPageNames(const TStrings& names);
    int PageNumber() const { return fPageNumber; }
    // Clamped to the pages (-1 without page names), then the page switch.
    void SetPageNumber(int value);
    bool AllowPagesPopup() const { return fAllowPagesPopup; }
    void SetAllowPagesPopup(bool v) { fAllowPagesPopup = v; }

    // Switches to the page unless a rolling edit's value is refused or the change is vetoed.
    void MovePages(int page);
    // Shows the controls of the current page and hides (and moves away) the others.
    void DoControlOnPage();
    // Appends the children on the current page by a plain Tag, on every page, or aligned.
    void GetPageControls(std::vector<TControl*>& list) const;
    // The page names as radio items at the pointer; answers whether a page was chosen.
    bool PagesPopup();
    // Whether a control with that Tag belongs on the page (controls of every page included).
    static bool TagOnPage(std::intptr_t tag, int page);

    // Marking the current page's label (the labelled variants).
    virtual void HiliteLab() {}
    virtual void SelectLab() {}
    virtual bool DoBeforePageChange(int oldPage, int newPage);
    virtual void DoAfterPageChange(int oldPage, int newPage);
    virtual void PageNamesOnChange(TObject* sender) { (void)sender; }

    void Dispatch(TMessage& m) override;
    // Forgets a hidden control that is freed.
    void Notification(TComponent* component, TOperation operation) override;

    TBeforePageChange BeforePageChange;
    TAfterPageChange AfterPageChange;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    std::unique_ptr<TStringList> fPageNames;
    int fPageNumber = 0;

private:
    bool fAllowPagesPopup = true;
    // The controls that were hidden on their page when it was left: they stay hidden when it comes back.
    std::set<TComponent*> fHiddenOnPage;
    // The page being left while the controls move, -1 otherwise.
    int fLeavingPage = -1;
};

// A paged container whose page labels have a colour scheme of their own.
class TLabVersionControl : public TLeafs {
public:
    explicit TLabVersionControl(TComponent* owner) : TLeafs(owner) {}
    TVersionFace LabVersion() const { return fLabVersion; }
    virtual void WLabVersion(TVersionFace v) = 0;
    void Loaded() override;

protected:
    TVersionFace fLabVersion = Face1;
};
