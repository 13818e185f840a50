#include "shell/dlgbasecpp.h"

#include "face/fcctrl_labels.h"
#include "shell/dlg_parts.h"

TFDlgBaseCpp::TFDlgBaseCpp(TComponent* owner, int mode) : TFBasePrint(owner, mode) {
    // As designed: a centred dialog of normal style. The dialog modes have set their own border and
    // place already.
    if (WindowMode() < BsWin_MODAL) {
        SetBorderStyle(bsDialog);
        SetFormStyle(fsNormal);
    }
    SetKeyPreview(false);
    SetClientWidth(940);
    SetClientHeight(354);

    Head1 = MakeHeadBar(this, "", 12);
    Head1->SetAlign(alTop);
    Head1->SetHeight(33);
    // The bar is made after the output buttons that stand on it.
    RaiseToolButtons();

    InternalLinks = new TLeafMenu(this);
    InternalLinks->SetName("InternalLinks");
    InternalLinks->SetParent(this);
    InternalLinks->SetAlign(alRight);
    InternalLinks->SetWidth(170);
    InternalLinks->SetAnimationDelay(0);
    TStringList pages;
    pages.Add("Help");
    InternalLinks->SetPageNames(pages);

    struct TWeb {
        TfcLink*& slot;
        const char* name;
        AnsiString caption;
        void (TFBaseWinCpp::*click)(TObject*);
    } links[] = {
        {HelpTopic, "HelpTopic", "HelpTopic", &TFBaseWinCpp::web_HelpTopicClick},
        {web1, "web1", WebLinkCaption(wlSupport), &TFBaseWinCpp::web_SupportClick},
        {web2, "web2", WebLinkCaption(wlSearch), &TFBaseWinCpp::web_SearchClick},
        {web3, "web3", WebLinkCaption(wlNews), &TFBaseWinCpp::web_NewsClick},
        {web4, "web4", WebLinkCaption(wlDownloads), &TFBaseWinCpp::web_DownloadsClick},
        {web5, "web5", WebLinkCaption(wlLogin), &TFBaseWinCpp::web_LoginClick},
        {web6, "web6", WebLinkCaption(wlUpgrades), &TFBaseWinCpp::web_UpgradesClick},
    };
    int row = 0;
    for (TWeb& w : links) {
        w.slot = AddMenuLink<TfcLink>(w.name, w.caption, 0, row++);
        auto click = w.click;
        w.slot->OnClick = [this, click](TObject* sender) { (this->*click)(sender); };
        if (w.slot != HelpTopic) continue;
        // The windows set their own help caption ("Help on|Pupil Profile"): it breaks at its "|" and wraps
        // at the menu's edge, in two rows of the menu.
        HelpTopic->SetAutoSize(false);
        HelpTopic->aCaption()->SetMultiLine(true);
        HelpTopic->SetBounds(HelpTopic->Left(), HelpTopic->Top(), InternalLinks->Width() - 28, 34);
        ++row;
    }
}
