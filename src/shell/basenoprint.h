#pragma once
// The form base of dialogs without report output: the root form class with a heading bar and a column
// of the maker's web links (help topic, support, search, news, downloads, log-in, upgrades).

#include "shell/basewincpp.h"

class TDlgBar;
class TfcLink;
class TPanel;

class TFBaseNoPrint : public TFBaseWinCpp {
public:
    TFBaseNoPrint(TComponent* owner, int mode);
    TDlgBar* Head1 = nullptr;
    TPanel* InternalLinks = nullptr;
    TfcLink* HelpTopic = nullptr;
};
