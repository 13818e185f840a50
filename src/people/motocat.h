#pragma once
// The vehicle category picker: a small window of seven check boxes dropped under an edit like a combo
// box's list. A category set is a bit set: 1 Theory, 2 Manual, 4 Automatic, 8 Motorcycle, 16 HGV,
// 32 PCV, 64 Pass Plus; higher bits are not shown and are cleared by OK.

#include "foundation/fn_forms.h"
#include "platform/vcl/forms.h"

class TfcButton;
class TfcCheck;
class TShape;

class TFMotoCat : public TForm {
public:
    explicit TFMotoCat(TComponent* owner);
    // Ticks the boxes of the set's bits.
    void SetCategories(int set);
    // Builds the set from the ticked boxes and closes with OK.
    void OKClick(TObject* sender);

    TShape* Frame = nullptr;
    TfcCheck* Boxes[7] = {}; // mcTheory .. mcPassPlus
    TfcButton* OK = nullptr;
    TfcButton* Cancel = nullptr;
    int Categories = 0;
};

// Drops the picker at the edit; true when confirmed with OK, the set then holds the new bits.
bool PickMotoCat(TControl* edit, int& set, TFormAlign align);
