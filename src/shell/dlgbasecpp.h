#pragma once
// The layout of the record windows: a centred dialog with the heading bar across the top (the output
// tool buttons on it) and the links menu along the right edge, whose first page "Help" holds the help
// topic and the maker's web links.

#include "shell/baseprint.h"

class TDlgBar;
class TLeafMenu;
class TfcLink;

class TFDlgBaseCpp : public TFBasePrint {
public:
    TFDlgBaseCpp(TComponent* owner, int mode);

    TDlgBar* Head1 = nullptr;
    TLeafMenu* InternalLinks = nullptr;
    TfcLink* HelpTopic = nullptr;
    TfcLink* web1 = nullptr; // "Support"
    TfcLink* web2 = nullptr; // "Search Web"
    TfcLink* web3 = nullptr; // "Tarvelix News"
    TfcLink* web4 = nullptr; // "Free Downloads"
    TfcLink* web5 = nullptr; // the maker's online diary log-in
    TfcLink* web6 = nullptr; // "Upgrades"

protected:
    // A link on a page of the links menu, in the page's column at row (20 pixels a row).
    template <class T> T* AddMenuLink(const char* name, const AnsiString& caption, int page, int row);
};

// ---- template members ----

#include "face/fcctrl_folio.h"

template <class T> T* TFDlgBaseCpp::AddMenuLink(const char* name, const AnsiString& caption, int page, int row) {
    auto* l = new T(this);
    l->SetName(name);
    l->SetParent(InternalLinks);
    l->SetTag(page);
    // A caption breaks into lines at its "|" ("Progress|Report") and nowhere else: such a link takes two
    // rows of the menu.
    l->aCaption()->SetMultiLine(caption.find('|') != AnsiString::npos);
    l->SetWidth(1000);
    l->SetAutoSize(true);
    l->SetCaption(caption);
    l->SetLeft(14 + (page == InternalLinks->PageNumber() ? 0 : -10000));
    l->SetTop((page + 1) * InternalLinks->TitleHeight() + 10 + row * 20);
    l->SetVisible(page == InternalLinks->PageNumber());
    return l;
}
