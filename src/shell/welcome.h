#pragma once
// The welcome page: a dialog of first steps (account, Internet connection, passwords, default rates)
// that the Help menu opens.

#include "shell/basenoprint.h"

class TfcButton;
class TfcLink;
class TfcParagraph;

class TFWelcome : public TFBaseNoPrint {
public:
    explicit TFWelcome(TComponent* owner);
    TfcLink* bDefaults = nullptr;
    TfcButton* BtnOK = nullptr;

    void FormShow(TObject* sender);
    void bDefaultsClick(TObject* sender);
};

void ShowWelcomePage(TComponent* owner);
