#pragma once
// The print options of the default rates report: which of its four sections to include.

#include "platform/vcl/forms.h"

class TCheckBox;
class TButton;
class TLabel;

class TFDefaultRatesPrnOpt : public TForm {
public:
    explicit TFDefaultRatesPrnOpt(TComponent* owner);

    // OK ends the dialog only when at least one section is ticked.
    void OKClick();

    TLabel* Head = nullptr;
    TLabel* LabInclude = nullptr;
    TCheckBox* Dura = nullptr;
    TCheckBox* Disc = nullptr;
    TCheckBox* Manu = nullptr;
    TCheckBox* Auto = nullptr;
    TButton* OK = nullptr;
    TButton* Cancel = nullptr;
};
