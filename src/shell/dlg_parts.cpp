// The heading and footer bars and the links column of the shell's forms.

#include "shell/dlg_parts.h"

#include <algorithm>

#include "face/face_theme.h"
#include "foundation/fn_help.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

// Builds the fixed parts around a dialog: themed bars at its top and bottom, and a column of links
// at its side. A bar picks its face from the theme each time it paints, and a changed caption or
// line setting merely invalidates it. The link column stores a TWebLink in each link's Tag, and a
// click hands that value to OpenWebLink, which opens a help topic or a web page.
TDlgBar::TDlgBar(TComponent* owner, bool heading)
    : JFaceGrfControl(owner), fHeading(heading), fCaption(std::make_unique<TaCaption>(this)) {
    SetControlStyle(ControlStyle() & ~(csCaptureMouse | csDoubleClicks));
    fCaption->SetAlignHorz(aLeft);
    fCaption->SetMarginLeft(12);
    SetBounds(0, 0, 200, 33);
    SetAlign(heading ? alTop : alBottom);
}

TDlgBar::~TDlgBar() = default;

TFaceSet* TDlgBar::GetFace() const {
    // Without a theme there is no face, and Paint then draws nothing.
    if (!THEME) return nullptr;
    return fHeading ? THEME->FormHeader : THEME->FormFooter;
}

void TDlgBar::SetLine(bool v) {
    fLine = v;
    Invalidate();
}

void TDlgBar::TextChanged() {
    Invalidate();
}

void TDlgBar::Paint() {
    TFaceSet* face = GetFace();
    if (!face) return;
    TCanvas& canvas = *Canvas();
    const int w = Width(), h = Height();
    // The line runs along the edge that meets the form: the bottom row of a heading, the top row of a
    // footer.
    const int lineY = fHeading ? h - 1 : 0;
    // The fill leaves the line's row out. For a heading 33 high it covers rows 0 to 31 and the
    // line takes row 32; for a footer the line takes row 0 and the fill rows 1 to 32.
    TRect body = fLine ? (fHeading ? Rect(0, 0, w, h - 1) : Rect(0, 1, w, h)) : Rect(0, 0, w, h);
    face->Brush()->Paint(canvas, body);
    if (fLine && face->Pen()) {
        face->Pen()->SetTo(canvas);
        canvas.MoveTo(0, lineY);
        canvas.LineTo(w, lineY);
        // Undoes SetTo, so that the caption below is not drawn with the line's pen still in the
        // canvas.
        face->Pen()->Restore(canvas);
    }
    if (fHeading) fCaption->DrawTxt(canvas, false, face);
}

TDlgBar* MakeHeadBar(TWinControl* parent, const AnsiString& caption, int captionLeft) {
    auto* bar = new TDlgBar(parent, true);
    bar->SetName("Head1");
    bar->SetParent(parent);
    bar->aCaption()->SetMarginLeft(captionLeft);
    bar->SetCaption(caption);
    return bar;
}

// The height replaces the constructor's 33; alBottom supplies the width and position.
TDlgBar* MakeFootBar(TWinControl* parent, int height) {
    auto* bar = new TDlgBar(parent, false);
    bar->SetName("Foot1");
    bar->SetParent(parent);
    bar->SetHeight(height);
    return bar;
}

AnsiString WebLinkCaption(TWebLink link) {
    switch (link) {
    case wlHelpTopic:
        return "HelpTopic";
    case wlSupport:
        return "Support";
    case wlSearch:
        return "Search Web";
    case wlNews:
        return "Tarvelix News";
    case wlDownloads:
        return "Free Downloads";
    case wlLogin:
        return "Online Diary Login";
    case wlUpgrades:
        return "Upgrades";
    }
    return "";
}

void OpenWebLink(TWebLink link, TControl* sender) {
    switch (link) {
    case wlHelpTopic: {
        // The link's own keyword wins over the form's. With no sender the topic stays empty.
        AnsiString topic = sender ? sender->HelpKeyword() : AnsiString();
        if (topic.empty() && sender && sender->GetParentForm()) topic = sender->GetParentForm()->HelpKeyword();
        GotoTopicHelp(topic);
        break;
    }
    case wlSupport:
        GotoPage(web_Support());
        break;
    case wlSearch:
        GotoPage(web_Search());
        break;
    case wlNews:
        GotoPage(web_Newsletter());
        break;
    case wlDownloads:
        GotoPage(web_Downloads());
        break;
    case wlLogin:
        GotoPage(web_CustomerLogin());
        break;
    case wlUpgrades:
        GotoPage(web_Upgrades());
        break;
    }
}

TWinControl* MakeLinksPanel(TCustomForm* form, int width) {
    auto* links = new TPanel(form);
    links->SetName("InternalLinks");
    links->SetParent(form);
    links->SetCaption("");
    links->SetBevelOuter(bvNone);
    links->SetParentColor(true);
    links->SetWidth(width);
    links->SetAlign(alRight);
    return links;
}

TfcLink* MakeLinkColumn(TWinControl* parent, int left, int top, const AnsiString& helpCaption) {
    // This array, not the enum, decides the order on screen: Upgrades stands above Login here.
    // With the steps below, the seven links end at top + 40 + 5 * 20 + 18 = top + 158.
    static const TWebLink order[] = {wlHelpTopic, wlSupport, wlSearch, wlNews, wlDownloads, wlUpgrades, wlLogin};
    TfcLink* help = nullptr;
    int y = top;
    for (TWebLink link : order) {
        TComponent* owner = parent->GetParentForm() ? static_cast<TComponent*>(parent->GetParentForm()) : parent;
        auto* l = new TfcLink(owner);
        l->SetParent(parent);
        l->SetTag(link);
        // The help link's caption is the window's own ("Help on|Pupil Profile"): it breaks at its "|" and
        // wraps at the column's edge, so it gets two lines of the column; the web links take one each.
        const bool isHelp = link == wlHelpTopic;
        l->SetAutoSize(false);
        l->aCaption()->SetMultiLine(isHelp);
        // The width is taken from the parent as it is now, so the parent needs its width first:
        // 190 wide with left 8 gives 178. The floor of 40 keeps a narrow parent from producing a
        // negative width.
        l->SetBounds(left, y, std::max(parent->Width() - left - 4, 40), isHelp ? 34 : 18);
        l->SetCaption(isHelp ? helpCaption : WebLinkCaption(link));
        // The handler captures the link's pointer, which stays valid because the handler belongs
        // to that same link.
        l->OnClick = [l](TObject*) { OpenWebLink(TWebLink(l->Tag()), l); };
        if (isHelp) {
            l->SetName("HelpTopic");
            help = l;
        }
        y += isHelp ? 40 : 20;
    }
    return help;
}
