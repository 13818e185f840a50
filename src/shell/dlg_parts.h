#pragma once
// Parts that the shell's forms share: the heading bar across the top of a dialog, the footer bar across
// its bottom, the column of the maker's web links, and the kinds of edit the dialogs use.
//
// The heading and footer bars here are small ones of the shell's own, painted from the theme's form
// header and footer faces; the text boxes are the themed edits. Both are named through the aliases below,
// so that the themed containers can take the bars' place in one line.

#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TfcLink;

// A bar aligned to the top (heading) or bottom (footer) of its parent, painted with the form header or
// footer face: the face's brush, a line of the face's pen along the edge that faces the form, and for a
// heading its caption.
class TDlgBar : public JFaceGrfControl {
public:
    TDlgBar(TComponent* owner, bool heading);
    ~TDlgBar() override;
    TFaceSet* GetFace() const override;
    TaCaption* aCaption() const { return fCaption.get(); }
    bool Line() const { return fLine; }
    void SetLine(bool v);
    bool Heading() const { return fHeading; }

protected:
    void Paint() override;
    void TextChanged() override;

private:
    bool fHeading;
    bool fLine = true;
    std::unique_ptr<TaCaption> fCaption;
};

using THeadBar = TDlgBar;
using TEditBox = TfcEdit;

// A heading bar on top of the form, 33 high, its caption starting captionLeft pixels in.
TDlgBar* MakeHeadBar(TWinControl* parent, const AnsiString& caption, int captionLeft = 12);
// A footer bar at the bottom of the form.
TDlgBar* MakeFootBar(TWinControl* parent, int height = 33);

// The maker's pages a dialog links to, in the order of the links column.
enum TWebLink { wlHelpTopic, wlSupport, wlSearch, wlNews, wlDownloads, wlLogin, wlUpgrades };
// The caption of each link but the help topic's.
AnsiString WebLinkCaption(TWebLink link);
// Opens the page of the link; the help topic opens the topic of the form (or of the link when it
// carries its own help keyword).
void OpenWebLink(TWebLink link, TControl* sender);
// An auto-sized caption control (label or link) of the parent's form, placed on the parent at a fixed
// point; an empty name leaves it unnamed.
template <class T>
T* MakeCaptioned(TWinControl* parent, const char* name, const AnsiString& caption, int left, int top) {
    TCustomForm* form = parent->GetParentForm();
    auto* c = new T(form ? static_cast<TComponent*>(form) : parent);
    if (name && *name) c->SetName(name);
    c->SetParent(parent);
    c->SetAutoSize(true);
    c->SetCaption(caption);
    c->SetLeft(left);
    c->SetTop(top);
    return c;
}

// The borderless panel "InternalLinks" along the form's right edge that holds its link column.
TWinControl* MakeLinksPanel(TCustomForm* form, int width);
// A column of themed links (help topic first) at left, top on the parent; answers the help link.
// Each link's Tag is its TWebLink.
TfcLink* MakeLinkColumn(TWinControl* parent, int left, int top, const AnsiString& helpCaption);
